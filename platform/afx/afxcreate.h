// Windows made by their run-time class with the application's services handed to their constructor.
// A class whose windows cannot do without those services registers a maker from them
// (IMPLEMENT_SERVICES_CREATE) and need have no default constructor; AfxCreateObject makes an object of
// such a class only from services, and any other creatable class as CRuntimeClass::CreateObject does.
#pragma once

#include "platform/afx/afxframe.h"

// What an application hands the windows it makes: a class of its own deriving from this, which the
// windows' makers ask for by its type.
struct CCreateServices {
  virtual ~CCreateServices() = default;
};

// Makes an object of one class from services; null when they are not the kind the class takes.
using AfxServicesMaker = CObject* (*)(CCreateServices& services);

// Registers the maker of rc's objects; the IMPLEMENT_ macro below does it while the program starts.
struct AFX_SERVICESINIT {
  AFX_SERVICESINIT(CRuntimeClass* rc, AfxServicesMaker maker);
};

// The maker registered for exactly rc (a derived class registers its own), or null.
AfxServicesMaker AfxServicesMakerOf(const CRuntimeClass* rc);

// A new object of rc: through its maker when it has one (null without services, or with services it
// does not take), else rc->CreateObject(). Null rc makes nothing.
CObject* AfxCreateObject(CRuntimeClass* rc, CCreateServices* services);

// What CMDIFrameWnd::CreateNewChild does, with the frame of rc made through AfxCreateObject: a frame
// whose class takes services has them from its constructor on, before its window exists.
CMDIChildWnd* AfxCreateNewChild(CMDIFrameWnd* host, CRuntimeClass* rc, UINT id, CCreateServices* services,
                                HMENU menu = nullptr, HACCEL accel = nullptr);

// class_name has a constructor taking services_type& (a class deriving from CCreateServices).
#define IMPLEMENT_SERVICES_CREATE(class_name, services_type)                                          \
  static const AFX_SERVICESINIT afx_servicesinit_##class_name(                                        \
      RUNTIME_CLASS(class_name), [](CCreateServices& services) -> CObject* {                          \
        auto* typed = dynamic_cast<services_type*>(&services);                                        \
        return typed != nullptr ? static_cast<CObject*>(new class_name(*typed)) : nullptr;            \
      });
