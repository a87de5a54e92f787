/* uint32_t RegisterProbeCall(const void* fn, const uint64_t args[4],
 *                            uint64_t* result)   -- Windows x64
 * The x64 counterpart of the 32-bit stack probe: fills every register the
 * x64 convention makes the callee keep (rbx, rbp, rsi, rdi, r12-r15,
 * xmm6-xmm15) with a pattern, calls fn with args[0..3] in rcx, rdx, r8, r9,
 * its 32 bytes of home space and a 16-byte aligned stack, and returns a mask
 * of what fn did not keep: bit 0 rsp, bits 1-8 the general registers in the
 * order above, bits 9-18 xmm6-xmm15; 0 for a correct callee. rax goes to
 * *result. */
    .macro PATTERN reg, n
    movabs $0x5A0000000000A500 + \n, \reg
    .endm
    .macro CHECK_GPR reg, n
    PATTERN %r11, \n
    cmp   %r11, \reg
    je    1f
    or    $(1 << \n), %eax
1:
    .endm
    .macro FILL_XMM xmm, n
    PATTERN %r11, \n
    movq  %r11, \xmm
    pshufd $0x44, \xmm, \xmm
    .endm
    .macro CHECK_XMM xmm, n
    PATTERN %r10, \n
    movq  \xmm, %r11
    cmp   %r10, %r11
    jne   2f
    pshufd $0xEE, \xmm, %xmm0
    movq  %xmm0, %r11
    cmp   %r10, %r11
    je    3f
2:  or    $(1 << \n), %eax
3:
    .endm

    .bss
    .p2align 3
saved_rsp: .quad 0
    .text
    .globl RegisterProbeCall
RegisterProbeCall:
    push  %rbp
    push  %rbx
    push  %rsi
    push  %rdi
    push  %r12
    push  %r13
    push  %r14
    push  %r15
    sub   $216, %rsp                /* home space, fn, result, xmm6-15; 16-aligned */
    mov   %rcx, 32(%rsp)
    mov   %r8, 40(%rsp)
    movdqu %xmm6, 48(%rsp)
    movdqu %xmm7, 64(%rsp)
    movdqu %xmm8, 80(%rsp)
    movdqu %xmm9, 96(%rsp)
    movdqu %xmm10, 112(%rsp)
    movdqu %xmm11, 128(%rsp)
    movdqu %xmm12, 144(%rsp)
    movdqu %xmm13, 160(%rsp)
    movdqu %xmm14, 176(%rsp)
    movdqu %xmm15, 192(%rsp)
    mov   %rdx, %rax
    mov   0(%rax), %rcx
    mov   8(%rax), %rdx
    mov   16(%rax), %r8
    mov   24(%rax), %r9
    PATTERN %rbx, 1
    PATTERN %rbp, 2
    PATTERN %rsi, 3
    PATTERN %rdi, 4
    PATTERN %r12, 5
    PATTERN %r13, 6
    PATTERN %r14, 7
    PATTERN %r15, 8
    FILL_XMM %xmm6, 9
    FILL_XMM %xmm7, 10
    FILL_XMM %xmm8, 11
    FILL_XMM %xmm9, 12
    FILL_XMM %xmm10, 13
    FILL_XMM %xmm11, 14
    FILL_XMM %xmm12, 15
    FILL_XMM %xmm13, 16
    FILL_XMM %xmm14, 17
    FILL_XMM %xmm15, 18
    mov   %rsp, saved_rsp(%rip)
    call  *32(%rsp)
    mov   %rax, %r10                /* fn's result, kept while rsp is checked */
    xor   %eax, %eax
    cmp   saved_rsp(%rip), %rsp
    je    4f
    mov   saved_rsp(%rip), %rsp
    or    $1, %eax
4:  mov   40(%rsp), %r11
    mov   %r10, (%r11)
    CHECK_GPR %rbx, 1
    CHECK_GPR %rbp, 2
    CHECK_GPR %rsi, 3
    CHECK_GPR %rdi, 4
    CHECK_GPR %r12, 5
    CHECK_GPR %r13, 6
    CHECK_GPR %r14, 7
    CHECK_GPR %r15, 8
    CHECK_XMM %xmm6, 9
    CHECK_XMM %xmm7, 10
    CHECK_XMM %xmm8, 11
    CHECK_XMM %xmm9, 12
    CHECK_XMM %xmm10, 13
    CHECK_XMM %xmm11, 14
    CHECK_XMM %xmm12, 15
    CHECK_XMM %xmm13, 16
    CHECK_XMM %xmm14, 17
    CHECK_XMM %xmm15, 18
    movdqu 48(%rsp), %xmm6
    movdqu 64(%rsp), %xmm7
    movdqu 80(%rsp), %xmm8
    movdqu 96(%rsp), %xmm9
    movdqu 112(%rsp), %xmm10
    movdqu 128(%rsp), %xmm11
    movdqu 144(%rsp), %xmm12
    movdqu 160(%rsp), %xmm13
    movdqu 176(%rsp), %xmm14
    movdqu 192(%rsp), %xmm15
    add   $216, %rsp
    pop   %r15
    pop   %r14
    pop   %r13
    pop   %r12
    pop   %rdi
    pop   %rsi
    pop   %rbx
    pop   %rbp
    ret

/* A callee that breaks the convention on purpose (rbx, xmm7 and the stack
 * pointer), to show that the probe sees it. */
    .globl RegisterProbeBadCallee
RegisterProbeBadCallee:
    xor   %ebx, %ebx
    pxor  %xmm7, %xmm7
    pop   %r11
    add   $8, %rsp                  /* returns like a callee that removes one slot */
    jmp   *%r11
