/*=============================================================================
	CxxSupport.cpp: the few out-of-line parts of the C++ library that the
	Windows build's modules reach from its headers (libc++'s, used without
	its library binary): the standard exception classes and to_string.
	The device itself needs none of them beyond what its containers throw.
=============================================================================*/

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace std {

exception::~exception() noexcept {}
const char* exception::what() const noexcept { return "std::exception"; }
bad_exception::~bad_exception() noexcept {}
const char* bad_exception::what() const noexcept { return "std::bad_exception"; }
bad_alloc::bad_alloc() noexcept {}
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept { return "std::bad_alloc"; }
bad_array_new_length::bad_array_new_length() noexcept {}
bad_array_new_length::~bad_array_new_length() noexcept {}
const char* bad_array_new_length::what() const noexcept { return "bad_array_new_length"; }
bad_cast::bad_cast() noexcept {}
bad_cast::~bad_cast() noexcept {}
const char* bad_cast::what() const noexcept { return "std::bad_cast"; }
bad_typeid::bad_typeid() noexcept {}
bad_typeid::~bad_typeid() noexcept {}
const char* bad_typeid::what() const noexcept { return "std::bad_typeid"; }

} // namespace std

_LIBCPP_BEGIN_NAMESPACE_STD

// The message of logic_error and runtime_error: an owned copy (the library's
// own shares one reference-counted copy; a copy each is as correct).
// Out of memory, the message is lost rather than the exception.
static const char GNoMessage[] = "";
static const char* KvCopyMessage(const char* Message)
{
	const size_t Length = strlen(Message);
	char* Copy = (char*)malloc(Length + 1);
	if (!Copy)
		return GNoMessage;
	memcpy(Copy, Message, Length + 1);
	return Copy;
}
static void KvFreeMessage(const char* Message)
{
	if (Message != GNoMessage)
		free((void*)Message);
}

__libcpp_refstring::__libcpp_refstring(const char* Message) : __imp_(KvCopyMessage(Message)) {}
__libcpp_refstring::__libcpp_refstring(const __libcpp_refstring& S) noexcept : __imp_(KvCopyMessage(S.__imp_)) {}
__libcpp_refstring& __libcpp_refstring::operator=(const __libcpp_refstring& S) noexcept
{
	if (this != &S)
	{
		KvFreeMessage(__imp_);
		__imp_ = KvCopyMessage(S.__imp_);
	}
	return *this;
}
__libcpp_refstring::~__libcpp_refstring() { KvFreeMessage(__imp_); }

template <typename T> static string KvToString(const char* Format, T Value)
{
	char Text[32];
	snprintf(Text, sizeof(Text), Format, Value);
	return string(Text);
}
string to_string(int V) { return KvToString("%d", V); }
string to_string(unsigned V) { return KvToString("%u", V); }
string to_string(long V) { return KvToString("%ld", V); }
string to_string(unsigned long V) { return KvToString("%lu", V); }
string to_string(long long V) { return KvToString("%lld", V); }
string to_string(unsigned long long V) { return KvToString("%llu", V); }

_LIBCPP_END_NAMESPACE_STD

namespace std {

logic_error::logic_error(const char* M) : __imp_(M) {}
logic_error::logic_error(const string& M) : __imp_(M.c_str()) {}
logic_error::logic_error(const logic_error& E) noexcept : exception(E), __imp_(E.__imp_) {}
logic_error& logic_error::operator=(const logic_error& E) noexcept { __imp_ = E.__imp_; return *this; }
logic_error::~logic_error() noexcept {}
const char* logic_error::what() const noexcept { return __imp_.c_str(); }
runtime_error::runtime_error(const char* M) : __imp_(M) {}
runtime_error::runtime_error(const string& M) : __imp_(M.c_str()) {}
runtime_error::runtime_error(const runtime_error& E) noexcept : exception(E), __imp_(E.__imp_) {}
runtime_error& runtime_error::operator=(const runtime_error& E) noexcept { __imp_ = E.__imp_; return *this; }
runtime_error::~runtime_error() noexcept {}
const char* runtime_error::what() const noexcept { return __imp_.c_str(); }
domain_error::~domain_error() noexcept {}
invalid_argument::~invalid_argument() noexcept {}
length_error::~length_error() noexcept {}
out_of_range::~out_of_range() noexcept {}
range_error::~range_error() noexcept {}
overflow_error::~overflow_error() noexcept {}
underflow_error::~underflow_error() noexcept {}

} // namespace std
