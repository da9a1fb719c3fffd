// The class factories the module registers when it loads, one per class of the class table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com.h"
#include "plugins/plugin_classes.h"

namespace kl {

// Creates the factory object of one class; may raise.
using TFactoryMaker = std::function<IClassFactory*(const TPluginClass&)>;
using TErrorReporter = std::function<void(const std::string& caption, const std::string& text)>;

class TClassFactoryList {
 public:
  TClassFactoryList() = default;
  TClassFactoryList(const TClassFactoryList&) = delete;
  TClassFactoryList& operator=(const TClassFactoryList&) = delete;
  ~TClassFactoryList() { Clear(); }

  // Registers a factory for every row in order. A row whose factory cannot be made is
  // reported and left out; the others are still registered.
  void RegisterAll(const std::vector<TPluginClass>& rows, const TFactoryMaker& make,
                   const TErrorReporter& report);
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) const;
  size_t Count() const { return factories_.size(); }
  void Clear();

 private:
  struct Entry {
    CLSID clsid;
    IClassFactory* factory;
  };
  std::vector<Entry> factories_;
};

// The standard factory of a plug-in class: multi-instance objects, no aggregation.
IClassFactory* MakeClassFactory(const TPluginClass& row);

// "<error class> exception registering the <class> class: <message>".
std::string FactoryRegistrationMessage(const std::exception& error, const TPluginClass& row);
inline constexpr char kFactoryRegistrationCaption[] = "Retail Pro 9 Plug-in intialization";

}  // namespace kl
