// The virtual table the compiler's RTTI records point to. For the MSVC ABI clang names it after a
// type_info in the global namespace, where Microsoft's runtime headers put the class; libc++'s is
// std::type_info, with the same layout (table, undecorated-name cache, decorated name), so its
// typeid results read these records directly. Its one entry is the scalar deleting destructor; the
// records are static data and nothing deletes them, but the entry does what the destructor would.
#include <new>

namespace {
void* __thiscall DeletingDestructor(void* Self, unsigned Flags)
{
	if (Flags & 1)
		::operator delete(Self);
	return Self;
}
} // namespace

extern "C" void* const WincxxTypeInfoVftable[1] __asm__("??_7type_info@@6B@");
extern "C" void* const WincxxTypeInfoVftable[1] = { reinterpret_cast<void*>(&DeletingDestructor) };
