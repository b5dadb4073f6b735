/*
 * Explicitly instantiates the MessageBase operations for the twenty messages of the package, so
 * their code is generated in this translation unit. The instantiations sit in platform::protobuf
 * because an unqualified explicit instantiation must be written in the template's own namespace. A
 * new message in the header needs its own line here, with the same ModuleTag that its base alias
 * passes.
 */
#include "OrvuFramework/Models/Tallyo.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

template class MessageBase<orvu::Tallyo_EmbedInfo, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Dimension, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Media, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Device, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_NavigatorProps, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_WidevineCDM, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Decoder, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Toolkit, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Android, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Coverage, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Event, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_PerfMetrics, orvu::ModuleTag>;
// The handle type is named here, not Tallyo_BeatFields; the same holds for the session table at
// the end.
template class MessageBase<orvu::Tallyo_Beat, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_TrackCount, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_Error, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_TrackAudio, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_TrackVideo, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_SelectedTrack, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_PlaybackResume, orvu::ModuleTag>;
template class MessageBase<orvu::Tallyo_PlaybackSessionTable, orvu::ModuleTag>;

}  // namespace platform::protobuf
