// The HTTP dispatcher: one signed transfer per request description, run on the calling thread.
#pragma once

#include <memory>

class ParamReqInfo;

class QZHttpManager {
public:
    virtual ~QZHttpManager() = default;

    virtual bool Get(std::shared_ptr<ParamReqInfo> info) = 0;
    virtual bool Post(std::shared_ptr<ParamReqInfo> info) = 0;
    virtual bool Download(std::shared_ptr<ParamReqInfo> info) = 0;
};
