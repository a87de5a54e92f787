// Prints what a NuGet consumer's runtime needs of an assembly, as mono's
// reflection reads it, one fact a line:
//   name <simple name> <version>
//   reference <assembly name> <version>        each assembly it references
//   import <dll>                               each DllImport's library, once
// nuget_check.py compares them with the files the package installs.
using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.InteropServices;

static class NugetAssembly
{
    static int Main(string[] args)
    {
        var assembly = Assembly.LoadFrom(args[0]);
        var name = assembly.GetName();
        Console.WriteLine("name {0} {1}", name.Name, name.Version);
        foreach (var reference in assembly.GetReferencedAssemblies())
            Console.WriteLine("reference {0} {1}", reference.Name, reference.Version);
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;
        var seen = new SortedSet<string>(StringComparer.Ordinal);
        foreach (var type in assembly.GetTypes())
            foreach (var method in type.GetMethods(all))
            {
                var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
                if (import != null)
                    seen.Add(import.Value);
            }
        foreach (var dll in seen)
            Console.WriteLine("import {0}", dll);
        return 0;
    }
}
