// Export-level probe tests through both DLLs.
