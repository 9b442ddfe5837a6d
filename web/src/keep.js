// What the page keeps of a tab across reloads, in the tab's session
// storage: the program, its build, the example it came from, the command
// words, and the share link taken last (so that a reload of that link
// keeps the edits made since).
const KEY = 'morvik.tab';

export function loadTab() {
  try {
    const s = JSON.parse(sessionStorage.getItem(KEY));
    return s && typeof s.text === 'string' ? s : null;
  } catch {
    return null;
  }
}

// Storage that is full or refused keeps nothing; the page goes on.
export function saveTab(tab) {
  try {
    sessionStorage.setItem(KEY, JSON.stringify(tab));
    return true;
  } catch {
    return false;
  }
}
