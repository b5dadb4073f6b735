#include "OrvuFramework/Models/Tallyo.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

template class MessageBase<orvu::Tallyo_EmbedInfo, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Dimension, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Media, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Device, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_NavigatorProps, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_WidevineCDM, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Decoder, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Toolkit, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Android, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Coverage, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Event, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_PerfMetrics, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Beat, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_TrackCount, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_Error, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_TrackAudio, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_TrackVideo, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_SelectedTrack, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_PlaybackResume, orvu::kModuleName>;
template class MessageBase<orvu::Tallyo_PlaybackSessionTable, orvu::kModuleName>;

}  // namespace platform::protobuf
