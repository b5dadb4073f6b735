#include "tests/protobuf/TestMessages.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

template class platform::protobuf::MessageBase<prototest::Test_Node, prototest::kModule>;
template class platform::protobuf::MessageBase<prototest::Test_Kinds, prototest::kModule>;
template class platform::protobuf::MessageBase<prototest::Test_Shared, prototest::kModule>;
template class platform::protobuf::MessageBase<prototest::Test_Outer, prototest::kModule>;
