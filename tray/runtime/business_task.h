// Tasks of the business manager.
#pragma once

#include <functional>

#include "tray/runtime/thread_pool.h"

class QZBusinessTask : public WeTask {
public:
    void Run() override { Execute(); }
    virtual void Execute() = 0;
};

// Runs one function; a request function's result is dropped.
class QZBusinessCommonTask : public QZBusinessTask {
public:
    explicit QZBusinessCommonTask(std::function<bool()> function) : requestFunction(std::move(function)) {}
    explicit QZBusinessCommonTask(std::function<void()> function) : plainFunction(std::move(function)) {}

    void Execute() override;

private:
    std::function<bool()> requestFunction;
    std::function<void()> plainFunction;
};

// Offers a manager timer to the business objects in creation order until one claims it.
class QZBusinessTimerTask : public QZBusinessTask {
public:
    explicit QZBusinessTimerTask(int timerId) : timerId(timerId) {}

    void Execute() override;

private:
    int timerId;
};
