/* Calls of a stdcall callee with the stack as this program sets it up, for
 * the 32-bit build: both take fn, the n dwords at args (args[n-1] pushed
 * first) and are cdecl themselves. */

/* The frame both keep: ebp, and the registers a cdecl callee must keep. */
.macro enter_call
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
.endm
.macro leave_call
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
.endm
/* Pushes the n = ecx dwords at esi, the last first, and calls fn. */
.macro push_and_call
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
.endm

/* uint32_t StackProbeCall(const void* fn, const uint32_t* args, uint32_t n,
 *                         uint32_t* result)
 * Returns how many bytes of the pushed arguments were still on the stack
 * after fn returned: 0 for a correct stdcall callee. fn's EAX goes to
 * *result. */
    .text
    .globl _StackProbeCall
_StackProbeCall:
    enter_call
    movl  %esp, %edi            /* stack top before the arguments */
    movl  12(%ebp), %esi        /* args */
    movl  16(%ebp), %ecx        /* n */
    push_and_call
    movl  20(%ebp), %ecx
    movl  %eax, (%ecx)
    movl  %edi, %eax
    subl  %esp, %eax            /* bytes the callee left behind */
    movl  %edi, %esp
    leave_call

/* uint32_t MisalignedCall(const void* fn, const uint32_t* args, uint32_t n,
 *                         uint32_t offset)
 * Calls fn so that at the call instruction the stack pointer is `offset`
 * bytes (0, 4, 8 or 12) past a 16-byte boundary: the alignment a 32-bit host
 * may leave, which the compiler's own calls never do. Returns fn's EAX. */
    .globl _MisalignedCall
_MisalignedCall:
    enter_call
    movl  12(%ebp), %esi        /* args */
    movl  16(%ebp), %ecx        /* n */
    leal  (,%ecx,4), %eax       /* bytes of the arguments */
    movl  %esp, %edx
    subl  %eax, %edx
    subl  $64, %edx             /* room below what we saved */
    andl  $-16, %edx
    addl  20(%ebp), %edx        /* the stack pointer at the call */
    addl  %eax, %edx            /* ... before the arguments go on */
    movl  %edx, %esp
    push_and_call
    leal  -12(%ebp), %esp       /* whatever the callee removed */
    leave_call
