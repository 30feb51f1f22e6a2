// Reading the loosely typed `props` of a stored record: a stored document comes from disk or from
// another program, so every key may be missing or of the wrong type and falls back to a default.
import type { Annotation, AnnotationProps } from "../annotation";

export function propsOf(record: Annotation): AnnotationProps {
  const props: unknown = record.props;
  return typeof props === "object" && props !== null && !Array.isArray(props) ? (props as AnnotationProps) : {};
}

export { num, str } from "../../shared/annotation_paint/paint";
