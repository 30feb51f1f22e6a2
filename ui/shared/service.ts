// The cloud service's addresses live in one file shared with the native core, so the pages'
// fallback and the core's first-run default can never drift apart.
import service from "../../config/service.json";

/** The base URL the pages use when the settings give none. */
export const DEFAULT_BASE_URL: string = service.default_base_url;

/** An earlier default; the core migrates settings that still hold it. */
export const RETIRED_BASE_URL: string = service.retired_base_url;
