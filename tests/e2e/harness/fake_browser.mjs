// A stand-in for the user's default browser in a test home: web addresses the program opens are
// written to a file instead of starting a browser on the test desktop.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

/** Makes the browser of `home` (from makeHome) a recorder; answers the addresses opened so far. */
export function installFakeBrowser(home) {
  const log = join(home.home, "opened-urls.txt");
  const script = join(home.home, "fake-browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);

  const applications = join(home.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "qv-test-browser.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Test Browser", `Exec=${script} %u`, "MimeType=x-scheme-handler/http;x-scheme-handler/https;", "NoDisplay=true", ""].join("\n"),
  );
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=qv-test-browser.desktop\nx-scheme-handler/https=qv-test-browser.desktop\n",
  );
  return {
    opened() {
      return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
    },
  };
}
