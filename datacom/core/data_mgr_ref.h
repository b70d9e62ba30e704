// The host's data manager for one operation: taken anew from the global environment, held
// with one added reference and released at the end of the scope. Empty when the host has no
// environment or no data manager.
#pragma once

#include "platform/datamgr/data_mgr.h"

class DataMgrRef {
public:
    DataMgrRef();
    ~DataMgrRef();
    DataMgrRef(const DataMgrRef&) = delete;
    DataMgrRef& operator=(const DataMgrRef&) = delete;

    explicit operator bool() const { return mgr_ != nullptr; }
    CDataMgr* operator->() const { return mgr_; }
    CDataMgr* get() const { return mgr_; }

private:
    CDataMgr* mgr_ = nullptr;
};
