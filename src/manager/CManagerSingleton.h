#pragma once

class CZelLogManagerBoundary;

// The process's one manager: the pointer to it and the lock that guards its creation,
// the references GetLogManager adds and the step from the last reference. The lock is a
// slim lock, which needs no deletion: static destruction at process exit has nothing to
// release, whichever thread Windows ended while it held it. Process detach takes no lock.
// While the process ends (see CZelProcessEnd) no manager is made, and one that an ended
// thread was handing out or giving back is left alone.
class CManagerSingleton {
public:
    // The manager with a reference added for the caller, made if there is none.
    // std::bad_alloc when it cannot be made; the singleton stays empty then. Null while
    // the process ends and there is none to hand out.
    static CZelLogManagerBoundary* Acquire();
    // Process attach: the manager, made with a count of 0.
    static void CreateAtAttach();
    // The step down from a manager's last reference, under the lock; returns the new
    // count. At 0 or below the manager is no longer the singleton, and its caller
    // destroys it. Returns 1, and changes nothing, while the process ends and an ended
    // thread holds the lock.
    static long Release(CZelLogManagerBoundary* manager);
    // Process detach: destroys the manager that is there, whatever its count.
    static void DestroyAtDetach();
};
