// A session handed from one page to the next (a game page's "Watch a
// session", or the player changing to another game's player): kept in the
// browser's IndexedDB as the file itself, which holds sessions of any size
// the browser has room for, and taken out by the page that plays it. Where
// the browser keeps nothing (no room, storage switched off) the promise is
// rejected and the page says so; nothing is half kept.
//
//   sessionStore.put(blob, name) -> Promise
//   sessionStore.take()          -> Promise of {blob, name}, or null when nothing was handed over
(function () {
  'use strict';
  var database = 'watch';
  var store = 'handed';
  var key = 'session';

  function open() {
    return new Promise(function (resolve, reject) {
      if (!window.indexedDB) {
        reject(new Error('this browser keeps no files for pages (no IndexedDB)'));
        return;
      }
      var request = indexedDB.open(database, 1);
      request.onupgradeneeded = function () { request.result.createObjectStore(store); };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error || new Error('IndexedDB cannot be opened')); };
      request.onblocked = function () { reject(new Error('IndexedDB is held by another tab')); };
    });
  }

  // Runs `act(objectStore)` in one transaction; resolves with what its last
  // request gave once the transaction is done.
  function inStore(mode, act) {
    return open().then(function (db) {
      return new Promise(function (resolve, reject) {
        var transaction = db.transaction(store, mode);
        var request = act(transaction.objectStore(store));
        transaction.oncomplete = function () {
          db.close();
          resolve(request ? request.result : undefined);
        };
        transaction.onabort = transaction.onerror = function () {
          db.close();
          reject(transaction.error || new Error('IndexedDB refused the session'));
        };
      });
    });
  }

  window.sessionStore = {
    put: function (blob, name) {
      return inStore('readwrite', function (s) { return s.put({blob: blob, name: name}, key); });
    },
    take: function () {
      var taken = null;
      return inStore('readwrite', function (s) {
        var request = s.get(key);
        request.onsuccess = function () {
          taken = request.result || null;
          s.delete(key);
        };
        return null;
      }).then(function () { return taken; });
    },
  };
})();
