import { isAuthenticated } from "../shared/commands";

/** Whether a token is stored; a failed check counts as signed out, so every page still renders. */
export function signedIn(): Promise<boolean> {
  return isAuthenticated().catch(() => false);
}
