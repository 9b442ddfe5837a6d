// The module's console calls (mc/webcon.h), answered by the worker that
// runs the module: it sets Module.morvik before the run begins.
mergeInto(LibraryManager.library, {
  web_write: function (src, n) {
    Module.morvik.write(HEAPU8.subarray(src, src + n));
  },
  web_key: function (wait) {
    return Module.morvik.key(wait !== 0);
  },
  web_stopped: function () {
    return Module.morvik.stopped() ? 1 : 0;
  },
});
