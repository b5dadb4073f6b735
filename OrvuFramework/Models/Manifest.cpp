#include "OrvuFramework/Models/Manifest.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

template class MessageBase<orvu::Manifest_AspectRatio, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_ContentProtection, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_AudioChannelConfiguration, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_SupplementalProperty, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_Role, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_Initialization, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_SegmentBase, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_SegmentTimeline, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_SegmentTemplate, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_Representation, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_AdaptationSet, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_Period, orvu::kModuleName>;
template class MessageBase<orvu::Manifest_MPDTable, orvu::kModuleName>;

}  // namespace platform::protobuf
