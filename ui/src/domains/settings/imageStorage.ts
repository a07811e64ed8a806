/** The part of the backend's file storage the picture and logo uploads use, so tests can stand in for it. */

export interface StorageAnswer {
  error: unknown;
}

export interface ImageBucket {
  upload(path: string, body: Blob, options: { upsert: boolean; contentType: string }): Promise<StorageAnswer>;
  getPublicUrl(path: string): { data: { publicUrl: string } };
  remove(paths: string[]): Promise<StorageAnswer>;
}

export interface ImageStorage {
  from(bucket: string): ImageBucket;
}

/** Why a chosen image file is refused before anything is uploaded. */
export class ImageRejectedError extends Error {
  readonly reason: "badFormat" | "tooLarge";
  constructor(reason: "badFormat" | "tooLarge") {
    super(reason === "badFormat" ? "the file is not a PNG, JPEG or WebP image" : "the image is too large");
    this.name = "ImageRejectedError";
    this.reason = reason;
  }
}
