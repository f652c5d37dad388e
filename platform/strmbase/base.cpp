// Reference counting, media types and the pin and media-type enumerators.
#include <cstring>

#include "platform/strmbase/strmbase.h"

// Raised by the constructor and lowered by the destructor, so it is the number of live objects
// derived from CUnknown.
std::atomic<LONG> CUnknown::s_cActiveObjects{0};

// Without an outer object, m_pUnknown points at this object's own non-delegating interface. The
// cast relies on INonDelegatingUnknown having its three methods in the same vtable order as
// IUnknown. No reference is taken on the outer object.
CUnknown::CUnknown(const WCHAR*, IUnknown* outer)
    : m_pUnknown(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
  ++s_cActiveObjects;
}

CUnknown::~CUnknown() {
  --s_cActiveObjects;
}

// Derived classes test their own interfaces first and pass the rest down to here. The IUnknown
// given out is the non-delegating one, so whoever aggregates this object controls its real
// reference count through it.
HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown))
    return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
  return static_cast<ULONG>(++m_cRef);
}

ULONG CUnknown::NonDelegatingRelease() {
  // Kept in a local because m_cRef is gone once the object is deleted.
  LONG left = --m_cRef;
  if (left == 0) {
    // Guard against a re-entrant release from the destructor (aggregated objects releasing the
    // outer object's interfaces).
    m_cRef = 1;
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  // The reference is taken through the pointer being handed out, so it lands on whichever count
  // that interface uses.
  unknown->AddRef();
  return S_OK;
}

// ---- Media types ---------------------------------------------------------------------------------

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  // Frees what the structure owns but not the structure itself. The fields are cleared, so a
  // second call does nothing.
  if (mt.cbFormat != 0 || mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// For structures that are themselves on the COM task heap, such as those from CreateMediaType.
void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

// Treats dst as uninitialized and overwrites it without freeing, so the caller must first release
// anything it holds. The result owns its own format block and its own reference on pUnk.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  *dst = *src;
  if (src->cbFormat != 0 && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      // The structure copy brought over src's pointer without a reference; clearing it keeps a
      // later FreeMediaType from releasing a reference that belongs to src.
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->cbFormat = 0;
    dst->pbFormat = nullptr;
  }
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  if (FAILED(CopyMediaType(pmt, src))) {
    // A failed copy owns nothing, so freeing the bare structure is enough.
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

// The base is zeroed first because InitMediaType frees pbFormat and releases pUnk, which must not
// be garbage at that point.
CMediaType::CMediaType() : AM_MEDIA_TYPE() {
  InitMediaType();
}

CMediaType::CMediaType(const GUID* major) : AM_MEDIA_TYPE() {
  InitMediaType();
  majortype = *major;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE() {
  InitMediaType();
  Set(other);
}

// The result of Set is dropped here, and a failed copy shows only as a type back at its defaults.
// Call Set where the failure matters.
CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  Set(other);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  Set(other);
  return *this;
}

CMediaType::~CMediaType() {
  FreeMediaType(*this);
}

// Compares the three GUIDs and the format bytes. Sample size and the two flags do not take part.
bool CMediaType::operator==(const CMediaType& other) const {
  return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
         IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
  // Without this test, FreeMediaType would destroy the source before it is copied.
  if (&other == this) return S_OK;
  FreeMediaType(*this);
  HRESULT hr = CopyMediaType(this, &other);
  if (FAILED(hr)) InitMediaType();
  return hr;
}

void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

void CMediaType::SetVariableSize() {
  bFixedSizeSamples = FALSE;
  lSampleSize = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  // At least one byte is requested, so null means failure even for length 0. The old block is
  // freed after the new one exists, which leaves the format untouched on failure.
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  auto* block = static_cast<BYTE*>(CoTaskMemRealloc(pbFormat, length ? length : 1));
  if (!block) return nullptr;
  // Growing from 40 to 48 bytes keeps the first 40 and zeroes the last 8.
  if (length > cbFormat) std::memset(block + cbFormat, 0, length - cbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

// format must not point into this object's own buffer, which AllocFormatBuffer frees before the
// copy.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (!AllocFormatBuffer(length)) return false;
  if (length) std::memcpy(pbFormat, format, length);
  return true;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

// Releases what the object holds before setting defaults, so it needs valid or null pointers on
// entry.
void CMediaType::InitMediaType() {
  ResetFormatBuffer();
  if (pUnk) pUnk->Release();
  majortype = GUID_NULL;
  subtype = GUID_NULL;
  formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
  pUnk = nullptr;
}

bool CMediaType::IsPartiallySpecified() const {
  return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// GUID_NULL in the partial type matches anything: a video major type with a null subtype accepts
// every video subtype. Format bytes count only when the partial type names a format type.
bool CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype)) return false;
  if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype)) return false;
  if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
    if (!IsEqualGUID(formattype, partial->formattype) || cbFormat != partial->cbFormat) return false;
    if (cbFormat && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return false;
  }
  return true;
}

// ---- Enumerators ----------------------------------------------------------------------------------

CEnumPins::CEnumPins(CSource* filter, ULONG position)
    : CUnknown(L"CEnumPins", nullptr), m_pFilter(filter), m_position(position) {
  // Next and Skip go back to the filter for their pins, so it must outlive the enumerator.
  m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() {
  m_pFilter->Release();
}

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, IID_IEnumPins)) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
  // With more than one slot the caller could not tell how many were filled unless fetched is
  // given.
  if (!pins || (count > 1 && !fetched)) return E_POINTER;
  ULONG n = 0;
  while (n < count) {
    CSourceStream* pin = m_pFilter->GetPin(static_cast<int>(m_position));
    if (!pin) break;
    pins[n] = static_cast<IPin*>(pin);
    pins[n]->AddRef();
    ++n;
    ++m_position;
  }
  if (fetched) *fetched = n;
  // With one pin left, Next(2) stores one pointer, reports 1 and returns S_FALSE. The caller
  // releases each pin it received.
  return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
  auto total = static_cast<ULONG>(m_pFilter->GetPinCount());
  if (m_position + count > total) {
    // Skipping too far stops at the end: from position 0 of one pin, Skip(2) leaves position 1.
    m_position = total;
    return S_FALSE;
  }
  m_position += count;
  return S_OK;
}

HRESULT CEnumPins::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = new (std::nothrow) CEnumPins(m_pFilter, m_position);
  return *ppenum ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, ULONG position)
    : CUnknown(L"CEnumMediaTypes", nullptr), m_pPin(pin), m_position(position) {
  m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() {
  m_pPin->Release();
}

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv && IsEqualIID(riid, IID_IEnumMediaTypes)) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
  if (!types || (count > 1 && !fetched)) return E_POINTER;
  ULONG n = 0;
  HRESULT hr = S_OK;
  while (n < count) {
    CMediaType mt;
    // The end of the list is a success code, VFW_S_NO_MORE_ITEMS, so the test is against S_OK and
    // not FAILED.
    if (m_pPin->GetMediaType(static_cast<int>(m_position), &mt) != S_OK) break;
    types[n] = CreateMediaType(&mt);
    if (!types[n]) {
      hr = E_OUTOFMEMORY;
      break;
    }
    ++n;
    ++m_position;
  }
  if (fetched) *fetched = n;
  // Running out of memory is all or nothing: copies already stored are freed again and the count
  // is reported as 0.
  if (FAILED(hr)) {
    while (n > 0) DeleteMediaType(types[--n]);
    if (fetched) *fetched = 0;
    return hr;
  }
  return n == count ? S_OK : S_FALSE;
}

// The pin offers no count of its types, so each skipped position is probed by fetching its type.
HRESULT CEnumMediaTypes::Skip(ULONG count) {
  while (count > 0) {
    CMediaType mt;
    if (m_pPin->GetMediaType(static_cast<int>(m_position), &mt) != S_OK) return S_FALSE;
    ++m_position;
    --count;
  }
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = new (std::nothrow) CEnumMediaTypes(m_pPin, m_position);
  return *ppenum ? S_OK : E_OUTOFMEMORY;
}
