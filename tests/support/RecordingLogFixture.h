#pragma once

#include "log/CZelLogBoundary.h"
#include "support/RecordingStream.h"

#include <gtest/gtest.h>

// A text log over a recording stream, on a manager that the deriving fixture owns and
// keeps alive until TearDown has released the log.
class RecordingLogFixture : public ::testing::Test {
protected:
    void TearDown() override { CloseLog(); }

    void OpenLogOn(CZelLogManager* manager, std::vector<std::string>* journal = nullptr)
    {
        CloseLog();
        stream = new RecordingStream(0, journal);
        log = new CZelLogBoundary(stream, manager);
    }
    void CloseLog()
    {
        if (log)
            log->Release();
        log = nullptr;
        stream = nullptr;
    }

    RecordingStream* stream = nullptr;
    IZelLog* log = nullptr;
};
