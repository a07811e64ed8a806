/** Small stand-ins for the settings tests: image files by their leading bytes, and a recording file storage. */
import type { ImageBucket, ImageStorage, StorageAnswer } from "./imageStorage";

const SIGNATURES: Record<string, Array<[number, number[]]>> = {
  "image/png": [[0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]]],
  "image/jpeg": [[0, [0xff, 0xd8, 0xff]]],
  "image/webp": [[0, [0x52, 0x49, 0x46, 0x46]], [8, [0x57, 0x45, 0x42, 0x50]]],
  "image/gif": [[0, [0x47, 0x49, 0x46, 0x38, 0x39, 0x61]]],
};

/** A file of `size` bytes that begins like `content`, named and typed as given. */
export function imageFile(size: number, content: string, name = "picture", reportedType = content): File {
  const bytes = new Uint8Array(size);
  for (const [offset, signature] of SIGNATURES[content] ?? []) bytes.set(signature, offset);
  return new File([bytes], name, { type: reportedType });
}

export interface StorageCall {
  op: "upload" | "remove";
  bucket: string;
  paths: string[];
  contentType?: string;
  /** The type the uploaded body itself carries, which is what the storage client sends. */
  bodyType?: string;
  upsert?: boolean;
  size?: number;
}

export function recordingStorage(answers: { upload?: StorageAnswer; remove?: StorageAnswer } = {}) {
  const calls: StorageCall[] = [];
  const storage: ImageStorage = {
    from(bucket): ImageBucket {
      return {
        async upload(path, body, options) {
          calls.push({ op: "upload", bucket, paths: [path], contentType: options.contentType, bodyType: body.type, upsert: options.upsert, size: body.size });
          return answers.upload ?? { error: null };
        },
        getPublicUrl: (path) => ({ data: { publicUrl: `https://files.test/${bucket}/${path}` } }),
        async remove(paths) {
          calls.push({ op: "remove", bucket, paths });
          return answers.remove ?? { error: null };
        },
      };
    },
  };
  return { storage, calls };
}
