// The running program's full-screen capture as a page meets it: timed in the page the driver is on,
// around the bridge call and the reading of its whole reply.

/** Milliseconds one capture_fullscreen took, seen from the driver's current page; throws when it failed. */
export function timeInProgramCapture(app) {
  return app.driver.execute(`const started = performance.now();
    const response = await fetch(location.origin + "/ipc/capture_fullscreen", { method: "POST", body: "{}" });
    await response.arrayBuffer();
    if (response.status !== 200) throw new Error("capture_fullscreen failed");
    return performance.now() - started;`);
}
