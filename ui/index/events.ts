// The broadcast events the editor listens to. The shell's event module is not in yet: until then
// the page hears no announcements and finds its capture by polling alone.
export function listen(_event: string, _handler: (payload: unknown) => void): () => void {
  return () => {};
}
