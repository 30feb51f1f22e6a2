// The memory of a program and every process it started (web and network processes), read as the
// kernel accounts it: the proportional set size (PSS) of each, shared pages split between sharers.
import { closeSync, openSync, readFileSync, readSync, readdirSync } from "node:fs";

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
    let name;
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

/**
 * Where a process's PSS lies, in MiB by kind of mapping: the heap, other anonymous memory, graphics
 * buffers (/dev/dri, shared-memory files), the program and its libraries, other files.
 */
export function pssByMapping(pid) {
  const kinds = {};
  let kind = "other files";
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, "utf8");
  } catch {
    return kinds;
  }
  for (const line of text.split("\n")) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (mapping) {
      kind = mappingKind(mapping[1]);
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]) / 1024;
  }
  return Object.fromEntries(
    Object.entries(kinds)
      .map(([name, mib]) => [name, Math.round(mib)])
      .filter(([, mib]) => mib > 0),
  );
}

function mappingKind(name) {
  if (name === "[heap]") return "heap";
  if (name === "" || name.startsWith("[anon")) return "anonymous";
  if (name.startsWith("/dev/dri") || name.startsWith("/memfd:") || name.startsWith("/dev/shm") || name.startsWith("/SYSV")) return "graphics and shared buffers";
  if (name.startsWith("[")) return "stack and kernel";
  if (/\.so(\.|$)|\/libexec\/|\/bin\//.test(name)) return "program and libraries";
  return "other files";
}

/**
 * The memory a process has written (private dirty pages: its heaps, its stacks, the relocated data of
 * its libraries), in KiB. Unlike PSS it does not move with what other programs on the machine map of
 * the same libraries, so it compares runs on a shared machine.
 */
export function dirtyKiB(pid) {
  try {
    const match = /^Private_Dirty:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** Private dirty memory of the whole tree in MiB. */
export function treeDirtyMiB(pid) {
  return descendants(pid).reduce((sum, each) => sum + dirtyKiB(each), 0) / 1024;
}

/**
 * The memory the tree holds, each resident page counted once however many of its processes map it,
 * in MiB: what the tree would take on a machine of its own. Unlike PSS it does not move with what
 * other programs map of the same libraries. Reads page frame numbers from /proc/PID/pagemap, which
 * needs root (null otherwise).
 */
export function treeResidentMiB(pid) {
  const frames = new Set();
  for (const each of descendants(pid)) {
    if (!addResidentFrames(each, frames)) return null;
  }
  return (frames.size * 4096) / (1024 * 1024);
}

function addResidentFrames(pid, frames) {
  let smaps;
  let fd;
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
    fd = openSync(`/proc/${pid}/pagemap`, "r");
  } catch {
    return true; // gone
  }
  try {
    // Only mappings with resident pages are read; WebKit reserves gigabytes it never touches.
    const ranges = [];
    let current = null;
    for (const line of smaps.split("\n")) {
      const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (range) {
        current = line.endsWith("[vsyscall]") ? null : [Number.parseInt(range[1], 16) / 4096, Number.parseInt(range[2], 16) / 4096];
        continue;
      }
      if (current && /^Rss:\s+[1-9]/.test(line)) ranges.push(current);
    }
    const chunkPages = 16384;
    const buffer = Buffer.alloc(chunkPages * 8);
    let sawFrame = false;
    let sawPresent = false;
    for (const [first, end] of ranges) {
      for (let page = first; page < end; page += chunkPages) {
        const count = Math.min(chunkPages, end - page);
        const read = readSync(fd, buffer, 0, count * 8, page * 8);
        for (let offset = 0; offset < read; offset += 8) {
          const high = buffer.readUInt32LE(offset + 4);
          if (!(high & 0x80000000)) continue;
          sawPresent = true;
          // Bits 0–54: the page frame number.
          const frame = (high & 0x7fffff) * 0x100000000 + buffer.readUInt32LE(offset);
          if (frame === 0) continue;
          sawFrame = true;
          frames.add(frame);
        }
      }
    }
    return sawFrame || !sawPresent;
  } catch {
    return true;
  } finally {
    closeSync(fd);
  }
}
