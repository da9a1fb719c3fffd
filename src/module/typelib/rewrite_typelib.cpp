// Build tool, run under Wine: rewrites the type library widl makes for the module so that it
// defines only the module's own classes and refers to the host's interfaces in the host's
// library. widl cannot point a class at an interface it only knows from an imported library, so
// it copies the interfaces in; a library that defines the host's interfaces would take their
// registration from the host when registered.
// Usage: rewrite_typelib <widl's library> <the host's library> <output>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

namespace {

// Releases a COM pointer at the end of its scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "rewrite_typelib: %s failed (0x%08lx)\n", what,
               static_cast<unsigned long>(hr));
  return false;
}

struct Documentation {
  BSTR name = nullptr;
  BSTR doc = nullptr;
  ~Documentation() {
    SysFreeString(name);
    SysFreeString(doc);
  }
};

// The class's implemented interfaces, each found by its IID in the host's library.
bool CopyImplementedInterfaces(ITypeInfo* from, const TYPEATTR& attr, ITypeLib* host,
                               ICreateTypeInfo* to) {
  for (UINT i = 0; i < attr.cImplTypes; ++i) {
    HREFTYPE ref = 0;
    Ref<ITypeInfo> copied;
    if (!Check(from->GetRefTypeOfImplType(i, &ref), "GetRefTypeOfImplType") ||
        !Check(from->GetRefTypeInfo(ref, &copied), "GetRefTypeInfo")) {
      return false;
    }
    TYPEATTR* copied_attr = nullptr;
    if (!Check(copied->GetTypeAttr(&copied_attr), "GetTypeAttr")) return false;
    const GUID iid = copied_attr->guid;
    copied->ReleaseTypeAttr(copied_attr);
    Ref<ITypeInfo> original;
    if (!Check(host->GetTypeInfoOfGuid(iid, &original), "finding an interface in the host's"))
      return false;
    HREFTYPE host_ref = 0;
    INT flags = 0;
    if (!Check(to->AddRefTypeInfo(original.get(), &host_ref), "AddRefTypeInfo") ||
        !Check(to->AddImplType(i, host_ref), "AddImplType") ||
        !Check(from->GetImplTypeFlags(i, &flags), "GetImplTypeFlags") ||
        !Check(to->SetImplTypeFlags(i, flags), "SetImplTypeFlags")) {
      return false;
    }
  }
  return true;
}

bool CopyClass(ITypeLib* widl, UINT index, ITypeLib* host, ICreateTypeLib2* out) {
  Ref<ITypeInfo> info;
  Documentation doc;
  if (!Check(widl->GetTypeInfo(index, &info), "GetTypeInfo") ||
      !Check(widl->GetDocumentation(index, &doc.name, &doc.doc, nullptr, nullptr),
             "GetDocumentation")) {
    return false;
  }
  TYPEATTR* attr = nullptr;
  if (!Check(info->GetTypeAttr(&attr), "GetTypeAttr")) return false;
  Ref<ICreateTypeInfo> made;
  bool ok = Check(out->CreateTypeInfo(doc.name, TKIND_COCLASS, &made), "CreateTypeInfo") &&
            Check(made->SetGuid(attr->guid), "SetGuid") &&
            Check(made->SetTypeFlags(attr->wTypeFlags), "SetTypeFlags") &&
            Check(made->SetVersion(attr->wMajorVerNum, attr->wMinorVerNum), "SetVersion") &&
            (doc.doc == nullptr || Check(made->SetDocString(doc.doc), "SetDocString")) &&
            CopyImplementedInterfaces(info.get(), *attr, host, made.get()) &&
            Check(made->LayOut(), "LayOut");
  info->ReleaseTypeAttr(attr);
  return ok;
}

bool Rewrite(const wchar_t* widl_path, const wchar_t* host_path, const wchar_t* out_path) {
  Ref<ITypeLib> widl;
  Ref<ITypeLib> host;
  if (!Check(LoadTypeLibEx(widl_path, REGKIND_NONE, &widl), "loading widl's library") ||
      !Check(LoadTypeLibEx(host_path, REGKIND_NONE, &host), "loading the host's library")) {
    return false;
  }
  TLIBATTR* attr = nullptr;
  if (!Check(widl->GetLibAttr(&attr), "GetLibAttr")) return false;
  const TLIBATTR lib = *attr;
  widl->ReleaseTLibAttr(attr);
  Documentation doc;
  Ref<ICreateTypeLib2> out;
  if (!Check(widl->GetDocumentation(-1, &doc.name, &doc.doc, nullptr, nullptr),
             "GetDocumentation") ||
      !Check(CreateTypeLib2(lib.syskind, out_path, &out), "CreateTypeLib2") ||
      !Check(out->SetGuid(lib.guid), "SetGuid") ||
      !Check(out->SetVersion(lib.wMajorVerNum, lib.wMinorVerNum), "SetVersion") ||
      !Check(out->SetLcid(lib.lcid), "SetLcid") ||
      !Check(out->SetLibFlags(lib.wLibFlags), "SetLibFlags") ||
      !Check(out->SetName(doc.name), "SetName") ||
      (doc.doc != nullptr && !Check(out->SetDocString(doc.doc), "SetDocString"))) {
    return false;
  }
  for (UINT i = 0, n = widl->GetTypeInfoCount(); i < n; ++i) {
    TYPEKIND kind = TKIND_MAX;
    if (!Check(widl->GetTypeInfoType(i, &kind), "GetTypeInfoType")) return false;
    if (kind == TKIND_COCLASS && !CopyClass(widl.get(), i, host.get(), out.get())) return false;
  }
  return Check(out->SaveAllChanges(), "SaveAllChanges");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rewrite_typelib <widl's library> <host's library> <output>\n");
    return 2;
  }
  return Rewrite(argv[1], argv[2], argv[3]) ? 0 : 1;
}
