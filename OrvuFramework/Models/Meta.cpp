#include "OrvuFramework/Models/Meta.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

namespace platform::protobuf {

template class MessageBase<orvu::Meta_Posters, orvu::kModuleName>;
template class MessageBase<orvu::Meta_Cta, orvu::kModuleName>;
template class MessageBase<orvu::Meta_ErrorMessage, orvu::kModuleName>;
template class MessageBase<orvu::Meta_ErrorMessageLanguage, orvu::kModuleName>;
template class MessageBase<orvu::Meta_Chapters, orvu::kModuleName>;
template class MessageBase<orvu::Meta_Captions, orvu::kModuleName>;
template class MessageBase<orvu::Meta_H6, orvu::kModuleName>;
template class MessageBase<orvu::Meta_DASH, orvu::kModuleName>;
template class MessageBase<orvu::Meta_CBCSI, orvu::kModuleName>;
template class MessageBase<orvu::Meta_FPS, orvu::kModuleName>;
template class MessageBase<orvu::Meta_QualityTrackLabels, orvu::kModuleName>;
template class MessageBase<orvu::Meta_CaptionGlobalStyles, orvu::kModuleName>;
template class MessageBase<orvu::Meta_PlayerConfigOptions, orvu::kModuleName>;
template class MessageBase<orvu::Meta_PlayerConfig, orvu::kModuleName>;
template class MessageBase<orvu::Meta_MetadataTable, orvu::kModuleName>;

}  // namespace platform::protobuf
