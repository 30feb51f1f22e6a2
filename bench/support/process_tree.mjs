// The memory of a program and every process it started (web and network processes), read as the
// kernel accounts it: the proportional set size (PSS) of each, shared pages split between sharers.
import { readFileSync, readdirSync } from "node:fs";

/** The process `pid` and all its descendants. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone
    }
  }
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...(children.get(all[i]) ?? []));
  return all;
}

export function pssKiB(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** PSS of the whole tree in MiB. */
export function treePssMiB(pid) {
  return descendants(pid).reduce((sum, each) => sum + pssKiB(each), 0) / 1024;
}

/** The tree's processes by command name with their PSS in MiB: { name: [MiB, …] }. */
export function treeByProcess(pid) {
  const result = {};
  for (const each of descendants(pid)) {
    let name = "?";
    try {
      name = readFileSync(`/proc/${each}/comm`, "utf8").trim();
    } catch {
      continue;
    }
    (result[name] ??= []).push(Math.round(pssKiB(each) / 1024));
  }
  return result;
}

/** The web processes of the tree. */
export function webProcesses(pid) {
  return descendants(pid).filter((each) => {
    try {
      return readFileSync(`/proc/${each}/comm`, "utf8").trim() === "WebKitWebProces";
    } catch {
      return false;
    }
  });
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** "median (min–max)" of a list of figures. */
export function spread(values, digits = 0) {
  if (values.length === 0) return "none";
  const sorted = [...values].sort((a, b) => a - b);
  return `${median(values).toFixed(digits)} (${sorted[0].toFixed(digits)}–${sorted.at(-1).toFixed(digits)})`;
}
