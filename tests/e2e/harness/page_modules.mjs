// Runs the pages' own TypeScript modules inside a real page of the program. The pages' CSP allows
// only their own scripts, but script sent through WebDriver's execute is not bound by it: a module
// is bundled with esbuild into one script that puts its exports on `window[globalName]`.
//
//   await loadPageModules(app.driver, { worker: "shared/upload_worker.ts" });
//   await app.driver.execute("return worker.triggerUploadSync()");
import { createRequire } from "node:module";
import { join, resolve } from "node:path";

const ui = resolve(import.meta.dirname, "..", "..", "..", "ui");
// esbuild is one of the pages' own build tools; take it from there.
const { build } = createRequire(join(ui, "package.json"))("esbuild");

const bundles = new Map();

/**
 * The modules named in `modules` ({ globalName: entry relative to ui/ }) as one script that sets
 * `window[globalName]` to each module's exports. Modules they share are loaded once.
 */
export async function bundlePageModules(modules) {
  const key = JSON.stringify(modules);
  if (!bundles.has(key)) {
    const names = Object.keys(modules);
    const contents =
      names.map((name, i) => `import * as m${i} from ${JSON.stringify(`./${modules[name]}`)};`).join("\n") +
      `\nexport default { ${names.map((name, i) => `${JSON.stringify(name)}: m${i}`).join(", ")} };`;
    const result = await build({
      stdin: { contents, resolveDir: ui, sourcefile: "page-modules.js", loader: "js" },
      bundle: true,
      write: false,
      format: "iife",
      globalName: "__pageModules",
      target: "es2022",
      logLevel: "silent",
    });
    bundles.set(key, `${result.outputFiles[0].text}\nObject.assign(window, __pageModules.default);`);
  }
  return bundles.get(key);
}

/** Loads the modules into the driver's current page; each is then `window[globalName]`. */
export async function loadPageModules(driver, modules) {
  const script = await bundlePageModules(modules);
  await driver.execute(`${script}\nreturn true;`);
}

/** Loads one module into the driver's current page as `window[globalName]`. */
export function loadPageModule(driver, entry, globalName) {
  return loadPageModules(driver, { [globalName]: entry });
}

/**
 * Replaces the page's timers with a clock that moves only when told to, for waits of minutes. Timers
 * made before it was installed keep the real clock. `window.__pageClock.advance(ms)` runs every
 * timer due in that span in order, letting the page's network and commands answer in between.
 */
export function installPageClock(driver) {
  return driver.execute(`
    if (window.__pageClock) return true;
    const originals = { setTimeout, setInterval, clearTimeout, clearInterval };
    const realSetTimeout = setTimeout.bind(window);
    const timers = new Map();
    let now = 0;
    let nextId = 1;
    const add = (repeat) => (callback, ms = 0, ...args) => {
      const delay = Math.max(0, Number(ms) || 0);
      const id = nextId++;
      timers.set(id, { callback, args, delay, at: now + delay, repeat });
      return id;
    };
    const clear = (id) => { timers.delete(id); };
    window.setTimeout = add(false);
    window.setInterval = add(true);
    window.clearTimeout = clear;
    window.clearInterval = clear;
    window.__pageClock = {
      get now() { return now; },
      async advance(ms, settleMs = 5) {
        const end = now + ms;
        for (;;) {
          let due = null;
          for (const [id, timer] of timers) if (timer.at <= end && (!due || timer.at < due[1].at)) due = [id, timer];
          if (!due) break;
          const [id, timer] = due;
          now = timer.at;
          if (timer.repeat) timer.at += Math.max(1, timer.delay);
          else timers.delete(id);
          try { if (typeof timer.callback === "function") timer.callback(...timer.args); } catch (error) { console.error(error); }
          await new Promise((settle) => realSetTimeout(settle, settleMs));
        }
        now = end;
        await new Promise((settle) => realSetTimeout(settle, settleMs));
        return now;
      },
      restore() { Object.assign(window, originals); delete window.__pageClock; },
    };
    return true;`);
}

/**
 * Moves the page clock on by `ms`. WebDriver times its own scripts with the page's timers, so the
 * clock is moved in steps shorter than the driver's script time-out, one script each.
 */
export async function advancePageClock(driver, ms) {
  const step = 20_000;
  for (let left = ms; left > 0; left -= step) {
    await driver.execute("return window.__pageClock.advance(arguments[0])", [Math.min(step, left)]);
  }
}
