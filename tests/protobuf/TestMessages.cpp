/*
 * Instantiates MessageBase explicitly for the four test messages, so that its member functions are
 * compiled once, here, with the engine header included.
 */
#include "tests/protobuf/TestMessages.hpp"

#include "Platform/Protobuf/MessageEngine.hpp"

template class platform::protobuf::MessageBase<prototest::Test_Node, prototest::ModuleTag>;
template class platform::protobuf::MessageBase<prototest::Test_Kinds, prototest::ModuleTag>;
template class platform::protobuf::MessageBase<prototest::Test_Shared, prototest::ModuleTag>;
template class platform::protobuf::MessageBase<prototest::Test_Outer, prototest::ModuleTag>;
