/*=============================================================================
	StackProbe.cpp: __chkstk, which the compiler calls in the prologue of a
	function with more than a page of locals (the size in EAX). Windows
	grows a thread's stack one guard page at a time, so the new frame's
	pages are touched in order from the top before ESP moves past them.
	On 32-bit x86 the probe itself lowers ESP by the size and returns to
	its caller on the new stack; ECX and EDX are kept (they may carry
	__thiscall and __fastcall arguments).
=============================================================================*/

__asm__(
	"	.text\n"
	"	.globl	__chkstk\n"
	"	.globl	__alloca_probe\n"
	"__chkstk:\n"
	"__alloca_probe:\n"
	"	pushl	%ecx\n"
	"	leal	8(%esp), %ecx\n"        // ESP of the caller before the call
	"	cmpl	$0x1000, %eax\n"
	"	jb	2f\n"
	"1:\n"
	"	subl	$0x1000, %ecx\n"
	"	testl	%eax, (%ecx)\n"         // touch the next page down
	"	subl	$0x1000, %eax\n"
	"	cmpl	$0x1000, %eax\n"
	"	jae	1b\n"
	"2:\n"
	"	subl	%eax, %ecx\n"
	"	testl	%eax, (%ecx)\n"
	"	movl	%esp, %eax\n"
	"	movl	%ecx, %esp\n"           // the caller's new stack
	"	movl	(%eax), %ecx\n"         // its ECX back
	"	movl	4(%eax), %eax\n"        // the return address
	"	pushl	%eax\n"
	"	ret\n");
