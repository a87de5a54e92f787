/* uint32_t StackProbeCall(const void* fn, const uint32_t* args, uint32_t n,
 *                         uint32_t* result)   -- cdecl
 * Pushes n dwords (args[n-1] first), calls fn, and returns how many bytes of
 * the pushed arguments were still on the stack after fn returned: 0 for a
 * correct stdcall callee. fn's EAX goes to *result. */
    .text
    .globl _StackProbeCall
_StackProbeCall:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl  %esp, %edi            /* stack top before the arguments */
    movl  12(%ebp), %esi        /* args */
    movl  16(%ebp), %ecx        /* n */
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
    movl  20(%ebp), %ecx
    movl  %eax, (%ecx)
    movl  %edi, %eax
    subl  %esp, %eax            /* bytes the callee left behind */
    movl  %edi, %esp
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
