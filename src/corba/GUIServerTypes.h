// Narrowing of the servers' object references, and the type codes with which
// references of the two interfaces are marshalled inside values.
#pragma once

#include <string>

#include "GUIServer.hh"

namespace tool {

// No reference gives none; a local object of the interface is used as it is;
// otherwise a stub is made when the reference's type id is the interface's id
// or the remote object says it is one ("_is_a"); else none. A transport
// failure while asking raises the ORB's system exception.
GUIServer::GUIEngine_ptr NarrowGUIEngine(CORBA::Object_ptr object);
GUIServer::FGUIEngineFactory_ptr NarrowFGUIEngineFactory(CORBA::Object_ptr object);

// The CDR form of an object-reference type code (tk_objref), little-endian,
// as lower-case hexadecimal text.
std::string ObjRefTypeCodeHex(const std::string& repositoryId, const std::string& name);

// The two type codes, built once on first use and kept for the run.
const std::string& GUIEngineTypeCodeHex();
const std::string& FGUIEngineFactoryTypeCodeHex();

}  // namespace tool
