// Prints every P/Invoke declaration of an assembly as mono's reflection
// reads it, one method a line and one parameter a line beneath:
//   method <class> <name> <dll> <entry point> <convention> <charset> <exact spelling> <result>
//   param <managed type> <in> <out> <MarshalAs or ->
// and, for each further argument n, what the class that has them answers:
//   max <n> <KV_BASE91_ENCODE_MAX(n)> <KV_BASE91_DECODE_MAX(n)>
// check_bindings.py compares them with the export table.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class CsharpDeclarations
{
    static string Marshalling(ICustomAttributeProvider p)
    {
        var attributes = p.GetCustomAttributes(typeof(MarshalAsAttribute), false);
        return attributes.Length == 0 ? "-" : ((MarshalAsAttribute)attributes[0]).Value.ToString();
    }

    static int Main(string[] args)
    {
        var assembly = Assembly.LoadFrom(args[0]);
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;
        foreach (var type in assembly.GetTypes())
        {
            foreach (var method in type.GetMethods(all))
            {
                var import = (DllImportAttribute)Attribute.GetCustomAttribute(method, typeof(DllImportAttribute));
                if (import == null)
                    continue;
                Console.WriteLine("method {0} {1} {2} {3} {4} {5} {6} {7} {8}", type.FullName, method.Name, import.Value,
                                  import.EntryPoint, import.CallingConvention, import.CharSet, import.ExactSpelling,
                                  method.ReturnType, Marshalling(method.ReturnParameter));
                foreach (var p in method.GetParameters())
                    Console.WriteLine("param {0} {1} {2} {3}", p.ParameterType, p.IsIn, p.IsOut, Marshalling(p));
            }
            var encodeMax = type.GetMethod("KV_BASE91_ENCODE_MAX", all);
            var decodeMax = type.GetMethod("KV_BASE91_DECODE_MAX", all);
            if (encodeMax == null || decodeMax == null)
                continue;
            for (int i = 1; i < args.Length; ++i)
            {
                object[] n = { uint.Parse(args[i]) };
                Console.WriteLine("max {0} {1} {2}", args[i], encodeMax.Invoke(null, n), decodeMax.Invoke(null, n));
            }
        }
        return 0;
    }
}
