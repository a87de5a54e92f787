/* uint32_t MisalignedCall(const void* fn, const uint32_t* args, uint32_t n,
 *                         uint32_t offset)   -- cdecl
 * Calls the stdcall fn with n dwords (args[n-1] pushed first) so that at the
 * call instruction the stack pointer is `offset` bytes (0, 4, 8 or 12) past a
 * 16-byte boundary: the alignment a 32-bit host may leave, which the
 * compiler's own calls never do. Returns fn's EAX. */
    .text
    .globl _MisalignedCall
_MisalignedCall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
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
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
    leal  -12(%ebp), %esp       /* whatever the callee removed */
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
