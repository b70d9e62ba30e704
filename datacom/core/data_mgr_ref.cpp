/*
 * Takes the data manager from the global environment and keeps its reference only if the object
 * really is a CDataMgr.
 */
#include "datacom/core/data_mgr_ref.h"

#include "platform/datamgr/global_env.h"

DataMgrRef::DataMgrRef() {
    std::shared_ptr<CGlobalEnv> env = CGlobalEnv::GetGlobalEnv();
    if (!env) return;
    win::IUnknown* unknown = env->GetDataMgr();
    if (!unknown) return;
    mgr_ = dynamic_cast<CDataMgr*>(unknown);
    // The reference came with GetDataMgr, so an object of another type is given back here.
    if (!mgr_) unknown->Release();
}

DataMgrRef::~DataMgrRef() {
    if (mgr_) mgr_->Release();
}
