/*
 * Explicitly instantiates MessageBase for the message types of the Manifest package, with the
 * message engine included first so that the member definitions visible here are compiled into this
 * translation unit.
 */
#include "OrvuFramework/Models/Manifest.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

// These lines sit in platform::protobuf because an explicit instantiation must be in a namespace
// that encloses its template.
template class MessageBase<orvu::Manifest_AspectRatio, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_ContentProtection, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_AudioChannelConfiguration, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_SupplementalProperty, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_Role, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_Initialization, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_SegmentBase, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_SegmentTimeline, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_SegmentTemplate, orvu::ModuleTag>;
// The message type is named here, not the Fields struct that stores its members.
template class MessageBase<orvu::Manifest_Representation, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_AdaptationSet, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_Period, orvu::ModuleTag>;
template class MessageBase<orvu::Manifest_MPDTable, orvu::ModuleTag>;

}  // namespace platform::protobuf
