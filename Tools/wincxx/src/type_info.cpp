// std::type_info for the MSVC ABI, in place of libc++'s own typeinfo.cpp: the same comparisons and hash
// over the decorated name, but name() gives the readable name, as Microsoft's runtime does (GoogleTest
// prints it in its messages), made and cached by the C runtime's __std_type_info_name.
//
// Also the virtual table the compiler's RTTI records point to. For the MSVC ABI clang names it after a
// type_info in the global namespace, where Microsoft's runtime headers put the class; libc++'s is
// std::type_info, with the same layout (table, undecorated-name cache, decorated name), so typeid
// results read these records directly. Its one entry is the scalar deleting destructor; the records
// are static data and nothing deletes them, but the entry does what the destructor would.
#include <new>
#include <string.h>
#include <typeinfo>

extern "C" {
struct WincxxTypeInfoList
{
	void* Next[2]; // an interlocked list head, 8-aligned, as the C runtime keeps it
};
const char* __cdecl __std_type_info_name(const void* Data, WincxxTypeInfoList* List);
void __cdecl __std_type_info_destroy_list(WincxxTypeInfoList* List);
int __cdecl atexit(void(__cdecl*)(void));
}

namespace {
alignas(8) WincxxTypeInfoList Names;

void __cdecl FreeNames() { __std_type_info_destroy_list(&Names); }

void* __thiscall DeletingDestructor(void* Self, unsigned Flags)
{
	if (Flags & 1)
		::operator delete(Self);
	return Self;
}
} // namespace

int std::type_info::__compare(const type_info& Other) const noexcept
{
	if (&__data == &Other.__data)
		return 0;
	return strcmp(&__data.__decorated_name[1], &Other.__data.__decorated_name[1]);
}

const char* std::type_info::name() const noexcept
{
	if (!__data.__undecorated_name)
	{
		static const bool Registered = atexit(FreeNames) == 0;
		(void)Registered;
	}
	const char* N = __std_type_info_name(&__data, &Names);
	return N ? N : &__data.__decorated_name[1];
}

size_t std::type_info::hash_code() const noexcept
{
	// FNV-1a over the decorated name, as libc++ does.
	size_t Value = 2166136261u;
	for (const char* C = &__data.__decorated_name[1]; *C; ++C)
	{
		Value ^= static_cast<unsigned char>(*C);
		Value *= 16777619u;
	}
	return Value;
}

std::type_info::~type_info() {}

extern "C" void* const WincxxTypeInfoVftable[1] __asm__("??_7type_info@@6B@");
extern "C" void* const WincxxTypeInfoVftable[1] = { reinterpret_cast<void*>(&DeletingDestructor) };
