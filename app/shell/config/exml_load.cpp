// The .exml file through Win32 file I/O and its XML through MSXML 3 (IXMLDOMDocument2).
#include "app/shell/config/exml_load.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// windows.h comes first
// clang-format off
#define NOMINMAX
#define __ISAXXMLFilter_INTERFACE_DEFINED__
#include <windows.h>
#include <objbase.h>
#include <msxml2.h>
// clang-format on

namespace zv {

namespace {

// MSXML 3's DOMDocument class and IXMLDOMDocument2's interface ids (Wine's uuid library lacks them).
constexpr CLSID kClsidDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
constexpr IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

template <class T>
struct ComRelease {
  void operator()(T* p) const {
    if (p) p->Release();
  }
};
// Takes over the reference that the creating or getting call already counted, so wrapping a raw
// pointer adds none and leaving the scope releases it once.
template <class T>
using Com = std::unique_ptr<T, ComRelease<T>>;

struct BstrFree {
  void operator()(BSTR b) const { SysFreeString(b); }
};

// The first conversion only measures and the second fills the string. The explicit length means no
// terminating zero is counted into the result.
std::string Utf8(const WCHAR* text, int length) {
  if (text == nullptr || length <= 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// A null BSTR stands for an empty string, and the stored length is used instead of a search for a
// zero.
std::string Utf8(BSTR b) {
  return Utf8(b, b ? static_cast<int>(SysStringLen(b)) : 0);
}

// Copies an element with its attributes and child elements; the configuration is small and shallow.
void CopyElement(IXMLDOMNode* node, XmlElement* out, int depth) {
  BSTR name = nullptr;
  if (SUCCEEDED(node->get_nodeName(&name))) out->name = Utf8(name);
  SysFreeString(name);

  IXMLDOMNamedNodeMap* raw_attrs = nullptr;
  if (SUCCEEDED(node->get_attributes(&raw_attrs)) && raw_attrs != nullptr) {
    Com<IXMLDOMNamedNodeMap> attrs(raw_attrs);
    LONG count = 0;
    // The count starts at 0, so a failed call simply leaves the loop with nothing to do.
    attrs->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      IXMLDOMNode* raw = nullptr;
      if (FAILED(attrs->get_item(i, &raw)) || raw == nullptr) continue;
      Com<IXMLDOMNode> attr(raw);
      BSTR an = nullptr, av = nullptr;
      attr->get_nodeName(&an);
      attr->get_text(&av);
      // Utf8 makes its own copy, so both BSTRs can be freed straight away; a name or text that
      // could not be read becomes an empty string.
      out->attributes.emplace_back(Utf8(an), Utf8(av));
      SysFreeString(an);
      SysFreeString(av);
    }
  }
  if (depth >= 8) return;   // the schema is three levels deep; deeper elements are never read

  IXMLDOMNodeList* raw_list = nullptr;
  if (FAILED(node->get_childNodes(&raw_list)) || raw_list == nullptr) return;
  Com<IXMLDOMNodeList> list(raw_list);
  LONG count = 0;
  list->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* raw = nullptr;
    if (FAILED(list->get_item(i, &raw)) || raw == nullptr) continue;
    Com<IXMLDOMNode> child(raw);
    DOMNodeType type = NODE_INVALID;
    // Text, comments and other nodes that are not elements are dropped, so the tree carries data
    // in names and attributes only.
    if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT) {
      out->children.emplace_back();
      // The recursion appends to the child's own list and never to out->children, so the pointer
      // to the last child stays valid until it returns.
      CopyElement(child.get(), &out->children.back(), depth + 1);
    }
  }
}

bool FileExists(const std::u16string& path) {
  const DWORD a = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The XML text through MSXML: empty on success, else the failure text.
std::string ParseXml(const char* text, size_t length, ProductConfig* config) {
  IXMLDOMDocument2* raw_doc = nullptr;
  if (FAILED(CoCreateInstance(kClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                              reinterpret_cast<void**>(&raw_doc))) ||
      raw_doc == nullptr)
    return exml_text::kNoMsxml;
  Com<IXMLDOMDocument2> doc(raw_doc);
  // With asynchronous loading off, load returns only when the document is complete and its result
  // can be tested at once. The next two settings keep the parser from validating and from fetching
  // external definitions.
  doc->put_async(VARIANT_FALSE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);

  // An in-memory stream, so the parser detects the text's encoding itself.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, length);
  if (memory == nullptr) return exml_text::kLoadXml;
  if (void* p = GlobalLock(memory)) {
    memcpy(p, text, length);
    GlobalUnlock(memory);
  }
  IStream* raw_stream = nullptr;
  // TRUE makes the stream the owner of the memory, which it frees on its last release. Only when
  // no stream was created must the memory be freed here.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &raw_stream))) {
    GlobalFree(memory);
    return exml_text::kLoadXml;
  }
  Com<IStream> stream(raw_stream);
  // The variant only borrows the stream pointer and adds no reference. It must therefore not be
  // cleared, or the stream would be released a second time when its smart pointer ends.
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = stream.get();
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // A text that does not parse gives S_FALSE, which counts as success for FAILED, hence the
  // comparison with S_OK and the second test of the flag.
  if (doc->load(source, &loaded) != S_OK || loaded != VARIANT_TRUE) return exml_text::kLoadXml;

  std::unique_ptr<OLECHAR, BstrFree> query(SysAllocString(L"zoltview"));
  IXMLDOMNode* raw_root = nullptr;
  // A query without a match also returns S_FALSE. The null root then makes ReadProductConfig
  // answer with the bad syntax text, as for any wrong root element.
  if (doc->selectSingleNode(query.get(), &raw_root) != S_OK || raw_root == nullptr)
    return ReadProductConfig(nullptr, config);
  Com<IXMLDOMNode> root(raw_root);
  XmlElement tree;
  // The tree holds copies of all texts, so reading the configuration no longer depends on the
  // document.
  CopyElement(root.get(), &tree, 0);
  return ReadProductConfig(&tree, config);
}

}   // namespace

bool LoadProductConfiguration(const std::u16string& exe_path, ProductConfig* config, std::string* error,
                              const RsaPublicKey& key) {
  *config = ProductConfig{};
  auto fail = [error](const char* text) {
    *error = text;
    return false;
  };
  const std::vector<std::u16string> candidates = ProductFileCandidates(exe_path, u".exml");
  if (candidates.empty()) return fail(exml_text::kMissing);
  // The parent folder wins when both files exist. If neither does, the last candidate is tried and
  // the failed open reports the file as missing; with a single candidate front and back are the
  // same.
  const std::u16string& path = FileExists(candidates.front()) ? candidates.front() : candidates.back();

  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(exml_text::kMissing);
  LARGE_INTEGER size{};
  // The limit of 1,048,576 bytes is tested before anything is allocated, and it also makes the
  // size fit the DWORD that ReadFile takes.
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || !ExmlFileSizeAllowed(static_cast<uint64_t>(size.QuadPart))) {
    CloseHandle(file);
    return fail(exml_text::kCorrupted);
  }
  const auto length = static_cast<DWORD>(size.QuadPart);
  auto* data = static_cast<uint8_t*>(std::malloc(length));
  if (data == nullptr) {
    CloseHandle(file);
    return fail(exml_text::kCorrupted);
  }
  DWORD got = 0;
  const BOOL read = ReadFile(file, data, length, &got, nullptr);
  CloseHandle(file);
  // A read that succeeds with fewer bytes than the size promised is a failure too, since every
  // block must be whole.
  if (!read || got != length) {
    std::free(data);
    return fail(exml_text::kReadFailed);
  }

  char* text = nullptr;
  size_t text_length = 0;
  const int rc = DecipherProductConfig(length, &text, &text_length, data, key);
  std::free(data);
  // A file that opens to no text at all is treated as corrupted. After a failure text is null, and
  // freeing null does nothing.
  if (rc < 0 || text == nullptr || text_length == 0) {
    std::free(text);
    return fail(exml_text::kCorrupted);
  }
  std::string message = ParseXml(text, text_length, config);
  // ParseXml works on its own copy in global memory, so the text can go before the result is
  // looked at.
  std::free(text);
  if (!message.empty()) {
    *config = ProductConfig{};
    *error = std::move(message);
    return false;
  }
  error->clear();
  return true;
}

bool LoadOwnProductConfiguration(ProductConfig* config, std::string* error) {
  WCHAR path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  // A path that does not fit is cut and the full buffer size of MAX_PATH + 1 is returned, so any
  // value above MAX_PATH means a truncated path.
  if (n == 0 || n > MAX_PATH) {
    *error = exml_text::kNoOwnPath;
    return false;
  }
  return LoadProductConfiguration(std::u16string(reinterpret_cast<const char16_t*>(path), n), config, error);
}

}   // namespace zv
