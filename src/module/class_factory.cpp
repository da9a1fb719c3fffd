/*
 * Holds the module's COM class factories: RegisterAll makes them from the class rows,
 * GetClassObject finds one by class identifier, and Clear releases them. The list owns one
 * reference to each factory from registration until Clear. A class whose factory could not be made
 * is reported, and requests for it then answer CLASS_E_CLASSNOTAVAILABLE.
 */
#include "module/class_factory.h"

#include <exception>

#include "platform/com_object.h"
#include "platform/exception.h"
#include "plugins/module_lock.h"

namespace kl {
namespace {

class TClassFactory final : public TComObject<IClassFactory> {
 public:
  explicit TClassFactory(const TPluginClass& row) : row_(row) {}

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // A C++ exception must not cross the COM boundary, so it becomes E_FAIL here.
    try {
      return row_.Create(riid, object);
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      ModuleLock();
    } else {
      ModuleUnlock();
    }
    return S_OK;
  }

 private:
  // A copy, so the factory does not depend on the caller's row staying alive.
  const TPluginClass row_;
};

}  // namespace

IClassFactory* MakeClassFactory(const TPluginClass& row) { return new TClassFactory(row); }

std::string FactoryRegistrationMessage(const std::exception& error, const TPluginClass& row) {
  return std::string(ExceptionClassName(error)) + " exception registering the " + row.ClassName +
         " class: " + error.what();
}

void TClassFactoryList::RegisterAll(const std::vector<TPluginClass>& rows,
                                    const TFactoryMaker& make, const TErrorReporter& report) {
  for (const TPluginClass& row : rows) {
    try {
      factories_.push_back({row.ClassID, make(row)});
    } catch (const std::exception& error) {
      report(kFactoryRegistrationCaption, FactoryRegistrationMessage(error, row));
    }
  }
}

HRESULT TClassFactoryList::GetClassObject(REFCLSID clsid, REFIID riid, void** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  for (const Entry& entry : factories_) {
    // QueryInterface adds a reference for the caller; the list keeps its own.
    if (entry.clsid == clsid) return entry.factory->QueryInterface(riid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The entries go together with their references, so a second call, such as the destructor's,
// releases nothing twice.
void TClassFactoryList::Clear() {
  for (const Entry& entry : factories_) entry.factory->Release();
  factories_.clear();
}

}  // namespace kl
