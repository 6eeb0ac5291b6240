// Slots whose behaviour is built in later steps; they exist so the table is complete.
#include "manager/CZelLogManager.h"

IZelLog* CZelLogManager::GetLog(const char*, unsigned long) { return NULL; }

ZelStatus CZelLogManager::ReleaseLog(IZelLog*) { return S_OK; }

IZelLogStream* CZelLogManager::CreateStream(unsigned long) { return NULL; }
