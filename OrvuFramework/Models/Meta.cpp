/*
 * Explicitly instantiates MessageBase for the message types of the Meta package, with the message
 * engine included first so that the member definitions visible here are compiled into this
 * translation unit.
 */
#include "OrvuFramework/Models/Meta.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

// The second argument is the same tag throughout, and each type must be complete at this point,
// which the package header included above ensures.
template class MessageBase<orvu::Meta_Posters, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_Cta, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_ErrorMessage, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_ErrorMessageLanguage, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_Chapters, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_Captions, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_H6, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_DASH, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_CBCSI, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_FPS, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_QualityTrackLabels, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_CaptionGlobalStyles, orvu::ModuleTag>;
// For the two types with shared storage, the message itself is listed and not its Fields struct.
template class MessageBase<orvu::Meta_PlayerConfigOptions, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_PlayerConfig, orvu::ModuleTag>;
template class MessageBase<orvu::Meta_MetadataTable, orvu::ModuleTag>;

}  // namespace platform::protobuf
