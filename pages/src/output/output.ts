// Output page entry: a classic script, the body's last child, so the elements exist when it runs.
import { startOutputPage } from "./outputPage";

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

startOutputPage({
  document,
  shell: window.__VANTOR__ ?? null,
  storage: sessionStore(),
  reload: () => location.reload(),
});
