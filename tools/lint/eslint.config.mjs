// ESLint for the pages and the benchmarks' page code (ui/ and bench/, TypeScript, with the
// type-checked strict rules of typescript-eslint) and for the tests, benchmarks and build scripts
// written in plain JavaScript. Run from the repository's root: scripts/check-format.sh does, or
//   tools/lint/node_modules/.bin/eslint --config tools/lint/eslint.config.mjs ui tests bench
import { fileURLToPath } from "node:url";
import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

const root = fileURLToPath(new URL("../..", import.meta.url));

export default tseslint.config(
  {
    basePath: root,
    ignores: ["**/node_modules/**", "build*/**"],
  },
  {
    basePath: root,
    // The benchmarks' TypeScript is built against the pages' own modules, with their compiler options.
    files: ["ui/**/*.ts", "bench/**/*.ts"],
    extends: [js.configs.recommended, ...tseslint.configs.strictTypeChecked],
    languageOptions: {
      globals: globals.browser,
      parserOptions: { projectService: true, tsconfigRootDir: `${root}ui` },
    },
    rules: {
      // Parameters a signature needs but a body does not read are named with a leading underscore.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      // The core's failures reach the pages as the plain text of the bridge's answer, and the pages
      // throw and reject with that text as it came; ui/shared/failure.ts reads texts and Error
      // objects alike for the toasts.
      "@typescript-eslint/only-throw-error": "off",
      "@typescript-eslint/prefer-promise-reject-errors": "off",
      // Values from the core, the cloud, WebDriver and the DOM are typed as they should be, and the
      // pages still check them where a wrong one would do harm; those checks are not dead code.
      "@typescript-eslint/no-unnecessary-condition": "off",
      // A canvas's 2D context and the elements of a page's own markup are there by construction.
      "@typescript-eslint/no-non-null-assertion": "off",
      // Handler and dependency objects are plain closures written with method syntax in their
      // interfaces; none of them reads `this`.
      "@typescript-eslint/unbound-method": "off",
      // Typed look-ups (`byId<HTMLInputElement>("name")`, `invoke<Settings>("get_settings")`) name the
      // type where the value is read, which the rule counts as a needless parameter.
      "@typescript-eslint/no-unnecessary-type-parameters": "off",
      // `void | Promise<void>` is the type of a handler that may or may not be asynchronous.
      "@typescript-eslint/no-invalid-void-type": "off",
      // Konva's nodes are found through its containers and cast to the classes Konva made them with.
      "@typescript-eslint/no-unsafe-class-instance-assignment": "off",
      // Values from outside are compared with true and false exactly, so that a missing one
      // (undefined from an older core, a browser without navigator.onLine) reads as neither.
      "@typescript-eslint/no-unnecessary-boolean-literal-compare": "off",
      // A function is async where its interface is asynchronous, whether or not its body awaits.
      "@typescript-eslint/require-await": "off",
      // Counts and sizes go into messages and addresses as they are; other values are still refused.
      "@typescript-eslint/restrict-template-expressions": ["error", { allowNumber: true }],
      // Event handlers written as `() => doThing()` return what doThing returns, which nobody reads.
      "@typescript-eslint/no-confusing-void-expression": ["error", { ignoreArrowShorthand: true }],
    },
  },
  {
    basePath: root,
    files: ["ui/**/*.test.ts"],
    rules: {
      // TypeScript 6, which the linter runs, infers some of vitest's mock types more narrowly than
      // TypeScript 7, which checks the pages: assertions needed there look needless here.
      "@typescript-eslint/no-unnecessary-type-assertion": "off",
      // Fakes hand back what JSON.parse or a recorded call gave them.
      "@typescript-eslint/no-unsafe-return": "off",
      "@typescript-eslint/no-unsafe-assignment": "off",
    },
  },
  {
    basePath: root,
    files: ["ui/index/capture_scene.ts", "ui/index/multi_canvas.ts"],
    // Konva types the DOM event inside its stage events as any.
    rules: { "@typescript-eslint/no-unsafe-argument": "off" },
  },
  {
    basePath: root,
    files: ["**/*.mjs", "**/*.js"],
    extends: [js.configs.recommended],
    languageOptions: { globals: globals.node },
    // `const { dropped, ...kept } = value` names what it leaves out.
    rules: { "no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_", ignoreRestSiblings: true }] },
  },
);
