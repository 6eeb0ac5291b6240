#pragma once

class CZelLogManagerBoundary;

// The process's one manager: the pointer to it and the lock that guards its creation,
// the references GetLogManager adds and the step from the last reference. The lock is a
// slim lock, which needs no deletion: static destruction at process exit has nothing to
// release, whichever thread Windows ended while it held it. Process detach takes no lock.
class CManagerSingleton {
public:
    // The manager with a reference added for the caller, made if there is none.
    // std::bad_alloc when it cannot be made; the singleton stays empty then.
    static CZelLogManagerBoundary* Acquire();
    // Process attach: the manager, made with a count of 0.
    static void CreateAtAttach();
    // The step down from a manager's last reference, under the lock; returns the new
    // count. At 0 or below the manager is no longer the singleton, and its caller
    // destroys it.
    static long Release(CZelLogManagerBoundary* manager);
    // Process detach: destroys the manager that is there, whatever its count.
    static void DestroyAtDetach();
    // Process exit, after Windows ended every other thread wherever it was: writes what
    // the asynchronous logs still hold and touches nothing else. It takes no lock (any
    // might be held by an ended thread, the heap's among them), frees nothing and closes
    // nothing; the process's memory and handles go with it. Once, however often called.
    static void OnProcessExit();
};
