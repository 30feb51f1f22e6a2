import { describe, expect, it } from "vitest";
import { errorObjectMessage, failureMessage, failureText } from "./failure";

describe("failures", () => {
  it.each([
    ["the core's plain string", "Capture abc not found", "Capture abc not found", "Capture abc not found", undefined],
    ["an empty string", "", "", "", undefined],
    ["an error object", new Error("HTTP 500"), "HTTP 500", "HTTP 500", "HTTP 500"],
    ["a type error of fetch", new TypeError("Load failed"), "Load failed", "Load failed", "Load failed"],
    ["anything else", 42, undefined, "42", undefined],
    ["nothing", undefined, undefined, "undefined", undefined],
  ])("%s", (_, error, message, text, objectMessage) => {
    expect(failureMessage(error)).toBe(message);
    expect(failureText(error)).toBe(text);
    expect(errorObjectMessage(error)).toBe(objectMessage);
  });
});
