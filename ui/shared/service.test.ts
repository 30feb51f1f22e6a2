import { expect, test } from "vitest";
import { DEFAULT_BASE_URL, RETIRED_BASE_URL } from "./service";

// The core compares a stored address with the retired one byte for byte and the pages append
// paths such as "/api/me", so both must be a bare scheme and host.
test.each([
  ["default", DEFAULT_BASE_URL],
  ["retired", RETIRED_BASE_URL],
])("the %s base URL is an https origin without a trailing slash", (_, url) => {
  expect(new URL(url).origin).toBe(url);
  expect(url.startsWith("https://")).toBe(true);
});

test("the default base URL is not the retired one", () => {
  expect(DEFAULT_BASE_URL).not.toBe(RETIRED_BASE_URL);
});
