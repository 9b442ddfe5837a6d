// The files of a tab: what its programs wrote and what was uploaded,
// kept in IndexedDB across runs and reloads, and shown as a list with
// Upload, Download and Delete. Each run gets a copy of them in its
// working folder and hands back the folder as the run left it.
//
// A tab is known by an id in its session storage, which a reload keeps.
// A tab opened as a copy of another (Duplicate, or a link opened from
// the page) starts with the same session storage; it finds the id's lock
// taken, and takes an id of its own with a copy of the files.

const DB = 'morvik-files';
const FILES = 'files';   // { tab, name, data: Uint8Array }, keyed by [tab, name]
const TABS = 'tabs';     // { tab, used: ms }, keyed by tab
const TAB_KEY = 'morvik-tab';
// The files of a tab neither open nor used for this long are dropped.
const KEEP_MS = 30 * 24 * 3600 * 1000;

// An IndexedDB request, and a transaction, as promises.
const result = (r) => new Promise((ok, fail) => {
  r.onsuccess = () => ok(r.result);
  r.onerror = () => fail(r.error);
});
const done = (t) => new Promise((ok, fail) => {
  t.oncomplete = () => ok();
  t.onerror = () => fail(t.error);
  t.onabort = () => fail(t.error || new Error('not written'));
});

function openDb() {
  const r = indexedDB.open(DB, 1);
  r.onupgradeneeded = () => {
    r.result.createObjectStore(FILES, { keyPath: ['tab', 'name'] });
    r.result.createObjectStore(TABS, { keyPath: 'tab' });
  };
  return result(r);
}

const ofTab = (tab) => IDBKeyRange.bound([tab, ''], [tab, []]);
const lockName = (tab) => `morvik-tab-${tab}`;

// Holds the lock of `tab` for as long as the page lives; false when
// another page holds it.
function claim(tab) {
  if (!navigator.locks) return Promise.resolve(true);
  return new Promise((ok) => {
    navigator.locks.request(lockName(tab), { ifAvailable: true }, (lock) => {
      ok(lock !== null);
      return lock && new Promise(() => {});
    });
  });
}

// The tab's id and its files as a Map of name to bytes. A copied tab's
// files are copied to its new id.
async function openTab(db) {
  let tab = sessionStorage.getItem(TAB_KEY);
  let from = null;
  if (tab && !(await claim(tab))) [from, tab] = [tab, null];
  while (!tab) {
    tab = crypto.randomUUID?.() ?? `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    if (!(await claim(tab))) tab = null;
  }
  sessionStorage.setItem(TAB_KEY, tab);

  const read = db.transaction([FILES, TABS], 'readonly');
  const rows = await result(read.objectStore(FILES).getAll(ofTab(from || tab)));
  const tabs = await result(read.objectStore(TABS).getAll());
  // A tab that is open now keeps its files however long ago it opened.
  const open = new Set(((await navigator.locks?.query())?.held ?? []).map((l) => l.name));
  const now = Date.now();
  const write = db.transaction([FILES, TABS], 'readwrite');
  write.objectStore(TABS).put({ tab, used: now });
  for (const old of tabs) {
    if (old.tab !== tab && old.tab !== from && now - old.used > KEEP_MS && !open.has(lockName(old.tab))) {
      write.objectStore(FILES).delete(ofTab(old.tab));
      write.objectStore(TABS).delete(old.tab);
    }
  }
  if (from) for (const r of rows) write.objectStore(FILES).put({ ...r, tab });
  await done(write);
  return { tab, files: new Map(rows.map((r) => [r.name, r.data])) };
}

const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

function size(n) {
  if (n < 1024) return `${n} B`;
  if (n < 1 << 20) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / (1 << 20)).toFixed(1)} MB`;
}

// Builds the file list in `box` and loads the tab's files. Gives
// `forRun`, the files to hand a run, `afterRun(result)`, which takes in
// the folder as a run left it, and `ended()`, called when any run ends.
export function filesPanel(box) {
  let tab = null, db = null;
  let files = new Map();
  let running = false;
  let snapshot = null;     // the files handed to the run in progress

  box.innerHTML = '<h2 id="files-title">Files</h2>' +
    '<label class="upload"><input type="file" id="upload" multiple> Upload</label>' +
    '<ul id="file-list" aria-labelledby="files-title"></ul><p id="files-note" role="status"></p>';
  const input = box.querySelector('#upload');
  const list = box.querySelector('#file-list');
  const note = box.querySelector('#files-note');

  function render() {
    list.replaceChildren();
    for (const name of [...files.keys()].sort()) {
      const li = document.createElement('li');
      const label = document.createElement('span');
      label.className = 'name';
      label.textContent = name;
      const bytes = document.createElement('span');
      bytes.className = 'size';
      bytes.textContent = size(files.get(name).length);
      const down = document.createElement('button');
      down.textContent = 'Download';
      down.setAttribute('aria-label', `Download ${name}`);
      down.onclick = () => download(name);
      const del = document.createElement('button');
      del.textContent = 'Delete';
      del.setAttribute('aria-label', `Delete ${name}`);
      del.disabled = running;
      del.onclick = () => remove(name);
      li.dataset.name = name;
      li.append(label, bytes, down, del);
      list.append(li);
    }
    if (files.size === 0) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'None yet: the files your programs write, and uploads, are kept here.';
      list.append(li);
    }
    input.disabled = running;
  }

  // Writes `put` (name: bytes) and deletes the names in `gone`. The box
  // is marked data-saving while a write is under way.
  let saving = 0;
  async function save(put, gone) {
    if (!db || (put.size === 0 && gone.length === 0)) return;
    box.dataset.saving = String(++saving);
    try {
      const t = db.transaction([FILES, TABS], 'readwrite');
      const store = t.objectStore(FILES);
      for (const [name, data] of put) store.put({ tab, name, data });
      for (const name of gone) store.delete([tab, name]);
      t.objectStore(TABS).put({ tab, used: Date.now() });
      await done(t);
    } catch (e) {
      note.textContent = `The files could not be kept in this browser: ${e.message || e}`;
    } finally {
      if (--saving === 0) delete box.dataset.saving;
    }
  }

  function download(name) {
    const url = URL.createObjectURL(new Blob([files.get(name)], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }

  function remove(name) {
    if (running || !files.delete(name)) return;
    render();
    save(new Map(), [name]);
  }

  input.onchange = async () => {
    const put = new Map();
    for (const f of input.files) put.set(f.name, new Uint8Array(await f.arrayBuffer()));
    input.value = '';
    for (const [name, data] of put) files.set(name, data);
    render();
    await save(put, []);
  };

  // Nothing is written until the tab's id is known; what runs and
  // uploads brought before then is written once it is, and stays over
  // the stored files of the same names.
  const ready = openDb().then(async (opened) => {
    const had = await openTab(opened);
    [db, tab] = [opened, had.tab];
    const early = new Map(files);
    for (const [name, data] of had.files) if (!files.has(name)) files.set(name, data);
    render();
    await save(early, []);
    box.dataset.loaded = '1';
  }).catch((e) => {
    note.textContent = `Files are kept only until this page is closed: ${e.message || e}`;
  });
  render();

  return {
    ready,
    forRun() {
      running = true;
      snapshot = new Map(files);
      render();
      return Object.fromEntries(files);
    },
    // The folder as the run left it: changed and new files are kept,
    // the names that the run made vanish (a rename) are dropped.
    afterRun(folder) {
      if (!snapshot || !folder) return;
      const put = new Map();
      const gone = [];
      for (const [name, data] of Object.entries(folder)) {
        const had = snapshot.get(name);
        if (!had || !same(had, data)) put.set(name, data);
      }
      for (const name of snapshot.keys()) if (!(name in folder)) gone.push(name);
      for (const [name, data] of put) files.set(name, data);
      for (const name of gone) files.delete(name);
      save(put, gone);
    },
    ended() {
      running = false;
      snapshot = null;
      render();
    },
  };
}
