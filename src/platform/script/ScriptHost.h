#pragma once

#include "platform/system/ComApartment.h"

#include <memory>
#include <string>

#include <oaidl.h>

class ScriptInterrupt;

/// An engine for one script, on a thread that has COM. Its operations throw ScriptError.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    /// Runs the source, and returns the object whose members are its functions. A source that does not compile is no
    /// failure here: it merely defines nothing.
    virtual ComPtr<IDispatch> load(const std::wstring& source) = 0;
};

/// A page in the system's HTML document object. Its script cannot be interrupted from outside.
std::unique_ptr<ScriptHost> createDocumentHost();

/// The system's JScript engine by itself, for machines without that object. A script can create no COM object in it.
/// The engine can be interrupted through `interrupt` while the host lives.
std::unique_ptr<ScriptHost> createEngineHost(ScriptInterrupt& interrupt);
